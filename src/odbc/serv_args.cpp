// Argument-vector helpers of the service methods.
#include "odbc/serv_args.h"

#include "odbc/handle_table.h"
#include "rpc/corba.h"

namespace serv {

PObject* handleArg(void** args, int index)
{
    // A missing slot reads as handle number 0 before the lookup.
    return getHandle(in<std::uint32_t>(args, index));
}

void* newOut(void** args, const ParamDesc* params, int index, std::int32_t size)
{
    const CORBA_TCKindDesc* type = params[index].type;
    // A string needs one byte for its NUL even when the caller asks for none.
    if (type->kind == tk_string && size < 1)
        size = 1;
    // Any value already in the slot is deleted first, so a second call for the same slot replaces
    // the value rather than leaving the old one behind.
    CORBA_Object_delete(args[index], type);
    args[index] = CORBA_Object_new(type, size);
    return args[index];
}

void fillOuts(void** args, const ParamDesc* params)
{
    const int count = ParamDesc_count(params);
    // In-slots are never touched, and out-slots a method already filled keep their values.
    for (int i = 0; i < count; ++i)
        if (params[i].direction == PARAM_OUT && args[i] == nullptr)
            newOut(args, params, i);
}

void finish(void** args, const ParamDesc* params, std::int32_t returnCode)
{
    // Slot 0 is written before fillOuts runs, so it is never zero-filled over.
    setOut(args, params, 0, returnCode);
    fillOuts(args, params);
}

} // namespace serv
