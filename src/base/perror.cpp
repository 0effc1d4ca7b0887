// Reporting of internal errors and warnings on standard error.
#include "base/perror.h"

#include <cstdio>

namespace {

// Lets every reporter accept null pointers: a null what or text prints as an empty field, so
// GenericMess(nullptr, "x") writes " : x".
const char* orEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

} // namespace

void PError::GenericMess(const char* what, const char* text)
{
    std::fprintf(stderr, "%s : %s\n", orEmpty(what), orEmpty(text));
}

void PError::WarningMess(const char* text)
{
    std::fprintf(stderr, "quilWare class warning: %s\n", orEmpty(text));
}

void PError::InternalError(const char* text)
{
    std::fprintf(stderr, "quilWare class internal error: %s\n", orEmpty(text));
}
