// Reads the header and index of one pack archive file into an archive object.
#pragma once

#include <memory>
#include <string>

#include "base/memory.h"
#include "fs/pack_file.h"

namespace quorvel {

// Parses the archive at path (a plain file, or an executable carrying one):
// header, index, index unscrambling and member key. Patches are not looked
// for here. Empty on any failure; nothing is read outside the file and no
// allocation is larger than the file.
std::shared_ptr<CPackFile::CArchive> ReadArchiveFile(const std::string& path);

// The same from bytes in memory, for fuzzing and tests. The archive object
// names path as the file its members live in.
std::shared_ptr<CPackFile::CArchive> ReadArchiveBytes(const CMemory& bytes, const std::string& path);

}  // namespace quorvel
