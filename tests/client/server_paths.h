// Paths the client tests need: the programs of this build and a temporary HOME
// with no data-source settings, so that a spawned server reads nothing of the
// user's own.
#pragma once

#include <string>

// $ORLA_BUILD_DIR/bin/orla-server.
std::string orlaServerPath();
// $ORLA_BUILD_DIR/bin/orla-sql.
std::string orlaSqlPath();
// Makes an empty directory, points HOME at it and returns its path.
std::string makeTemporaryHome();
// Removes a directory made by makeTemporaryHome.
void removeTree(const std::string& path);
