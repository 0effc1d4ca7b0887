// orla-server: serves one ODBC client session over GIOP on standard input and output.
#include "odbc/odbcserv.h"
#include "rpc/iiopmain.h"

int main(int argc, char** argv)
{
    return iiopMain(argc, argv, methods);
}
