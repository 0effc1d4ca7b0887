// Paths the client tests need: the programs of this build. (Tests that spawn a
// server give it a temporary HOME, support/temp_home.h, so that it reads
// nothing of the user's own settings.)
#pragma once

#include <string>

// $ORLA_BUILD_DIR/bin/orla-server.
std::string orlaServerPath();
// $ORLA_BUILD_DIR/bin/orla-sql.
std::string orlaSqlPath();
