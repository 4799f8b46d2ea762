#pragma once
// engine/data_files: data files that may arrive after start-up.
//
// On the desktop every data file is on disk from the start, so each one is READY at once (a
// file that is absent is then the loaders' ordinary "missing", drawn as nothing). The web build
// ships only what its first frame needs inside the start-up package and leaves the rest (the
// music, the later worlds' pictures) on the server beside the page: the first request for such
// a file starts fetching it into the in-memory file system, and the ordinary file reads find
// it there once it is READY.
//
//   if (engine::request_data_file(path) == engine::DataFile::READY) picture = load_picture(c, path);
//
// Callers simply ask again on a later frame while the answer is COMING. A fetch that fails
// (the server is gone, the file is not there) makes the file MISSING for the rest of the run,
// which the loaders treat like any absent file. Main thread only.

#include <string>

namespace engine {

enum class DataFile { READY, COMING, MISSING };

// Whether `path` (a data-root path, as the loaders are given) can be read now; starts its fetch
// on the first call when it must come from the server.
DataFile request_data_file(const std::string& path);

}  // namespace engine
