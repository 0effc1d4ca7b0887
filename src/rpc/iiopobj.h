// IiopObj: an IIOP object reference (host, port, object key) and its "IOR:"
// string form.
#pragma once

#include <cstdint>

struct Principal;

struct IiopObj {
    unsigned char major; // IIOP version 1.0
    unsigned char minor;
    char* host; // owned
    std::uint16_t port;
    Principal* key; // owned
};

// A reference to this host (its name, at most 128 bytes) with the port and a copy
// of the key; null when the host name cannot be had or memory is exhausted.
IiopObj* IiopObj_new(std::uint16_t port, const void* key, std::uint32_t keyLength);
// Replaces the host name; returns 0 when memory is exhausted.
int IiopObj_setHost(IiopObj* reference, const char* host);
// A new "IOR:..." string (freed with std::free), or null.
char* IiopObj_toString(const IiopObj* reference);
// A reference read from an "IOR:" string; null unless it begins with "IOR:" and
// holds a readable IIOP profile.
IiopObj* IiopObj_newFromString(const char* text);
// Frees key, host and record; null is ignored.
void IiopObj_delete(IiopObj* reference);
