// engine/data_files on the desktop: the data root is a folder on disk, complete from the start.
#include "engine/data_files.h"

namespace engine {

DataFile request_data_file(const std::string&) { return DataFile::READY; }

}  // namespace engine
