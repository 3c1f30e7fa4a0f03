#pragma once
// Checks of the shipped configuration data: config.xml and the model
// description files it names. Mistakes in these files do not stop the program;
// they make mice unrecognised or mis-recognised, or settings silently missing.
// Used by the data tests; any tool may run it over a changed data folder.
#include <string>
#include <vector>

#include "files/app_config.h"

namespace rodent {

// Problems of the connection rows and models of `config` (file order):
//  - two rows with the same vendor/product pair and the same device code;
//  - one pair listed both as cable (mode 0) and as receiver (mode 1);
//  - a row whose device code is shorter than 4 characters standing before other
//    rows of its pair (every mouse of that pair would become type 101);
//  - a mode other than 0 and 1; a model without connection rows; two models
//    with the same device type, or device type 0 or 101;
//  - a model without a readable description file "<folder>/device/<attr>.xml",
//    or whose description lacks an element the program reads (in the order it
//    reads them).
// Each problem is one line of English text; none means the data is sound.
std::vector<std::string> CheckConfigData(const AppConfig& config, const std::string& program_folder);

// Problems of one description file (same rules as above).
std::vector<std::string> CheckDescriptionFile(const std::string& path);

}  // namespace rodent
