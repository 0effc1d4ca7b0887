// The wire side of a connection: one received GIOP message in, the bytes of the
// answer out. Requests are decoded with the parameter lists of the file-server
// operations, carried out on the connection's Session, and answered with a
// Reply; an unknown operation gets the BAD_OPERATION system exception, and
// arguments that run past the message get MARSHAL. A message that is not a
// valid GIOP 1.0 message is answered with a MessageError and ends the connection.
#pragma once

#include "fileserver/session.h"

#include <cstdint>
#include <span>
#include <vector>

namespace brindle {

enum class After { Continue, Close };

// bytes: the whole message, the 12-byte header included. reply receives what
// to send back (nothing when the request expects no response). The bytes of a
// W_login request (they carry the login proof) are overwritten with zeros once
// handled, as is every copy made of them here.
After handleMessage(
    Session& session, std::span<std::uint8_t> bytes, std::vector<std::uint8_t>& reply);

// Body size announced by a 12-byte GIOP header; false when the header is not GIOP 1.0.
bool giopBodySize(std::span<const std::uint8_t> header, std::uint32_t& size);

// A MessageError message (sent before closing on a broken or oversized message).
std::vector<std::uint8_t> messageError();

} // namespace brindle
