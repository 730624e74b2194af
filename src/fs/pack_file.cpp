// CPackFile and CQuorvelPackFile: members of pack archives read through the
// CFile interface, the process-wide archive tables and the resolution order.
#include "fs/pack_file.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <unordered_set>

#include "fs/archive_reader.h"
#include "fs/pack_keys.h"

namespace quorvel {

namespace {

constexpr int kPatchCount = 1000;

// The process-wide state. The engine changes it on the main thread only, but
// the lock keeps a loader on another thread from seeing a table half built.
struct CFileTables {
    std::recursive_mutex lock;
    std::string packPath = "root.pfs";
    std::unordered_map<std::string, std::shared_ptr<CPackFile::CArchive>> archives;
    std::unordered_set<std::string> absentNames;
    std::map<std::string, std::string> magicPaths;
};

CFileTables& Tables()
{
    static CFileTables tables;
    return tables;
}

std::string PatchPath(const std::string& path, int number)
{
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".%03d", number);
    return path + suffix;
}

// The archive stored under path, or the one stored under path + ".pfs".
std::shared_ptr<CPackFile::CArchive> FindLoadedArchive(const std::string& path)
{
    auto& archives = Tables().archives;
    auto found = archives.find(path);
    if (found == archives.end()) found = archives.find(path + ".pfs");
    return found == archives.end() ? nullptr : found->second;
}

std::shared_ptr<CPackFile::CArchive> LoadNestedArchive(const std::string& path)
{
    auto archive = CPackFile::GetArchive(path);
    return archive ? archive : CPackFile::GetArchive(path + ".pfs");
}

}  // namespace

// ---- CFileInfo --------------------------------------------------------------

void CPackFile::CFileInfo::serialize(CSerializer& serializer)
{
    serializer.item(0, path);
    serializer.item(0, offset);
    serializer.item(0, size);
}

void CPackFile::CFileInfo::deserialize(CSerializer& serializer)
{
    serializer.item(0, path);
    serializer.item(0, offset);
    serializer.item(0, size);
}

// ---- archive table ----------------------------------------------------------

std::shared_ptr<CPackFile::CArchive> CPackFile::LoadArchive(const std::string& path, bool isPatch)
{
    auto& tables = Tables();
    std::lock_guard guard(tables.lock);
    auto found = tables.archives.find(path);
    if (found != tables.archives.end()) return found->second;

    std::shared_ptr<CArchive> archive = ReadArchiveFile(path);
    if (!archive) return nullptr;
    if (!isPatch) {
        // Every number is tried, so a gap left by a withdrawn patch does not
        // hide the later ones; a later patch replaces the entries of earlier ones.
        for (int i = 0; i < kPatchCount; ++i) {
            std::string patchPath = PatchPath(path, i);
            auto patch = LoadArchive(patchPath, true);
            if (!patch) continue;
            for (const auto& [name, info] : patch->entries) archive->entries[name] = info;
            archive->patches[patchPath] = patch;
            // A patch loaded earlier as an archive of its own brought its own
            // patches along; their entries must stay readable here too.
            for (const auto& [from, source] : patch->patches) archive->patches[from] = source;
        }
    }
    tables.archives[path] = archive;
    return archive;
}

bool CPackFile::ListArchive(const std::string& path, std::vector<std::string>& names)
{
    auto archive = GetArchive(path);
    if (!archive) return true;
    std::vector<std::string> result;
    result.reserve(archive->entries.size());
    for (const auto& entry : archive->entries) result.push_back(entry.first);
    std::sort(result.begin(), result.end());
    names = std::move(result);
    return false;
}

const std::string& GetPackPath()
{
    return Tables().packPath;
}

void SetPackPath(const std::string& path)
{
    auto& tables = Tables();
    std::lock_guard guard(tables.lock);
    tables.packPath = path;
}

void SetMagicPath(const std::string& alias, const std::string& directory)
{
    auto& tables = Tables();
    std::lock_guard guard(tables.lock);
    if (directory.empty())
        tables.magicPaths.erase(alias);
    else
        tables.magicPaths[alias] = directory;
}

void ClearArchiveCaches()
{
    auto& tables = Tables();
    std::lock_guard guard(tables.lock);
    tables.archives.clear();
    tables.absentNames.clear();
}

// ---- CPackFile --------------------------------------------------------------

CPackFile::~CPackFile() = default;

std::shared_ptr<CFile> CPackFile::Clone(bool copyState) const
{
    auto clone = std::make_shared<CPackFile>();
    if (copyState) CopyStateTo(*clone);
    return clone;
}

void CPackFile::CopyStateTo(CPackFile& clone) const
{
    clone.Close();
    if (!m_stream) return;
    // The clone reads through a handle of its own on the same file.
    const std::string& file = m_archive ? m_member.path : m_path;
    if (clone.CFile::Open(file)) return;
    if (clone.m_stream.Seek(m_position, 0)) {
        clone.CFile::Close();
        return;
    }
    clone.m_path = m_path;
    clone.m_member = m_member;
    clone.m_archive = m_archive;
    clone.m_raw = m_raw;
    clone.m_position = m_position;
}

bool CPackFile::Open(const std::string& name)
{
    std::string path = name;
    std::replace(path.begin(), path.end(), '/', '\\');
    bool hasDirectory = path.find('\\') != std::string::npos;
    if (m_stream) Close();

    // A plain file beside the game wins over any archive member of that name.
    if (!m_archivesOnly && !CFile::Open(path)) {
        int64_t size = CFile::GetSize();
        if (size < 0 || size > INT32_MAX) {
            Close();
            return true;
        }
        m_member = CFileInfo();
        m_member.size = static_cast<int32_t>(size);
        m_archive.reset();
        m_position = 0;
        return false;
    }

    auto& tables = Tables();
    std::lock_guard guard(tables.lock);
    if (auto main = GetArchive(tables.packPath)) {
        auto entry = main->entries.find(path);
        if (entry != main->entries.end()) return OpenEntry(main, entry->second, path);
    }
    if (!hasDirectory || tables.absentNames.count(path)) return true;

    // A name with folders may live in an archive that stands for one of them:
    // bg\sky.png as sky.png in bg.pfs, or in an archive named just bg. Archives
    // already loaded are asked first; only then are new ones loaded.
    std::vector<size_t> separators;
    for (size_t i = path.find('\\'); i != std::string::npos; i = path.find('\\', i + 1)) separators.push_back(i);
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t separator : separators) {
            std::string prefix = path.substr(0, separator);
            auto archive = pass == 0 ? FindLoadedArchive(prefix) : LoadNestedArchive(prefix);
            if (!archive) continue;
            auto entry = archive->entries.find(path.substr(separator + 1));
            if (entry != archive->entries.end()) return OpenEntry(archive, entry->second, path);
        }
    }
    tables.absentNames.insert(path);
    return true;
}

bool CPackFile::OpenMember(const std::shared_ptr<CArchive>& archive, const std::string& name)
{
    if (m_stream) Close();
    if (!archive) return true;
    auto entry = archive->entries.find(name);
    if (entry == archive->entries.end()) return true;
    return OpenEntry(archive, entry->second, name);
}

bool CPackFile::OpenEntry(const std::shared_ptr<CArchive>& archive, const CFileInfo& entry, const std::string& name)
{
    // A patch entry is read from the patch file, with the patch's own key.
    std::shared_ptr<CArchive> holder = archive;
    if (entry.path != archive->path) {
        auto patch = archive->patches.find(entry.path);
        if (patch == archive->patches.end()) return true;
        holder = patch->second;
    }
    if (entry.offset < 0 || entry.size < 0) return true;
    if (CFile::Open(entry.path)) return true;
    if (CFile::Seek(entry.offset, 0) != 0) {
        Close();
        return true;
    }
    m_path = name;
    m_member = entry;
    m_archive = std::move(holder);
    m_position = entry.offset;
    return false;
}

size_t CPackFile::Read(void* buffer, size_t length)
{
    if (!m_stream || length == 0) return 0;
    int64_t position = m_position - m_member.offset;
    if (position < 0 || position > m_member.size) return 0;
    uint64_t left = static_cast<uint64_t>(m_member.size - position);
    size_t wanted = length < left ? length : static_cast<size_t>(left);
    size_t got = wanted ? m_stream.Read(buffer, wanted) : 0;
    if (got < wanted) {
        // A member that runs past the end of its file reads what is there; an
        // error may have moved the stream, so ask it where it is.
        const int64_t now = m_stream.Tell();
        m_position = now >= 0 ? now : m_position + static_cast<int64_t>(got);
    } else {
        m_position += static_cast<int64_t>(got);
    }
    if (got && m_archive && m_archive->membersScrambled && !m_raw)
        ApplyPackKey(static_cast<uint8_t*>(buffer), got, m_archive->memberKey, static_cast<uint64_t>(position));
    return got;
}

int CPackFile::Seek(int64_t offset, int origin)
{
    if (!m_stream) return -1;
    int64_t start = m_member.offset;
    int64_t end = start + m_member.size;
    int64_t target = 0;
    bool overflow = false;
    switch (origin) {
    case 0: overflow = __builtin_add_overflow(start, offset, &target); break;
    case 2: overflow = __builtin_add_overflow(end, offset, &target); break;
    case 1:
        overflow = __builtin_add_overflow(m_position, offset, &target);
        // A relative step never leaves the member: it is ignored instead.
        if (!overflow && (target < start || target > end)) return 0;
        break;
    default: return -1;
    }
    if (overflow || target < 0) return -1;
    if (m_stream.Seek(target, 0)) return -1;
    m_position = target;
    return 0;
}

int64_t CPackFile::Tell()
{
    if (!m_stream) return -1;
    int64_t position = m_position - m_member.offset;
    if (position < 0 || position > m_member.size) return -1;
    return position;
}

int64_t CPackFile::GetSize()
{
    if (!m_stream) return -1;
    return m_member.size;
}

int CPackFile::Close()
{
    m_member = CFileInfo();
    m_archive.reset();
    m_position = 0;
    return CFile::Close();
}

std::string CPackFile::GetArchivePath() const
{
    return m_archive ? m_archive->path : std::string();
}

// ---- CQuorvelPackFile -------------------------------------------------------

std::shared_ptr<CFile> CQuorvelPackFile::Clone(bool copyState) const
{
    auto clone = std::make_shared<CQuorvelPackFile>();
    if (copyState) CopyStateTo(*clone);
    return clone;
}

bool CQuorvelPackFile::Open(const std::string& name)
{
    if (name.empty() || name[0] != ':') return CPackFile::Open(name);
    // ":alias\rest" stands for the alias's folder followed by "\rest".
    size_t separator = name.find_first_of("\\/", 1);
    std::string alias = name.substr(1, separator == std::string::npos ? std::string::npos : separator - 1);
    std::string directory;
    {
        auto& tables = Tables();
        std::lock_guard guard(tables.lock);
        auto found = tables.magicPaths.find(alias);
        if (alias.empty() || found == tables.magicPaths.end()) {
            if (m_stream) Close();
            return true;
        }
        directory = found->second;
    }
    return CPackFile::Open(directory + (separator == std::string::npos ? std::string() : name.substr(separator)));
}

}  // namespace quorvel
