/*
 * BuiltinStore.cpp --
 *
 *	The hash store of builtin files (BuiltinStore.h).
 */

#include "embed/BuiltinStore.h"

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

/* The chains, newest entry first. */
BuiltinFile *buckets[BUILTIN_BUCKET_COUNT];

/* Entries added at run time, with their own copy of the name. Kept for the
 * life of the process, like the table's entries. */
struct OwnedEntry {
    std::string name;
    BuiltinFile file;
};
std::vector<std::unique_ptr<OwnedEntry>> ownedEntries;

/* The folders of the absolute builtin names ("/" aside), each with the
 * names of the entries directly in it. */
std::map<std::string, std::set<std::string>, std::less<>> folders;

/*
 * IndexFolders --
 *	Records the folders of an absolute name, up to the first one already
 *	known, and the name in the folder that holds it directly.
 * Results:
 *	None.
 * Side effects:
 *	Adds to the folder index.
 */
void IndexFolders(const char *name)
{
    std::string_view path = name;
    if (!path.starts_with('/')) {
        return;
    }
    for (size_t slash = path.rfind('/'); slash != 0 && slash != std::string_view::npos;
         slash = path.rfind('/', slash - 1)) {
        auto [folder, added] = folders.try_emplace(std::string(path.substr(0, slash)));
        if (slash == path.rfind('/')) {
            folder->second.insert(std::string(path));
        }
        if (!added) {
            break;
        }
    }
}

/*
 * PushEntry --
 *	Puts an entry at the head of its chain.
 * Results:
 *	None.
 * Side effects:
 *	The entry hides older ones of its name; its folders are indexed.
 */
void PushEntry(BuiltinFile *file)
{
    BuiltinFile *&head = buckets[BuiltinBucket(file->name)];
    file->next = head;
    head = file;
    IndexFolders(file->name);
}

} // namespace

/*
 * BuiltinNameHash --
 *	h = h ^ (h << 5) ^ b over the name's bytes taken as signed chars,
 *	wrapping at 32 bits; a negative result is negated (wrapping).
 * Results:
 *	The hash value.
 */
int32_t BuiltinNameHash(const char *name)
{
    uint32_t h = 0;
    for (const char *p = name; *p != '\0'; p++) {
        int32_t b = static_cast<signed char>(*p);
        h = h ^ (h << 5) ^ static_cast<uint32_t>(b);
    }
    if (static_cast<int32_t>(h) < 0) {
        h = 0u - h;
    }
    return static_cast<int32_t>(h);
}

/*
 * BuiltinBucket --
 *	Chooses the chain of a name.
 * Results:
 *	The chain of a name: its hash read as unsigned, modulo 83.
 */
int BuiltinBucket(const char *name)
{
    return static_cast<int>(static_cast<uint32_t>(BuiltinNameHash(name)) % BUILTIN_BUCKET_COUNT);
}

/*
 * FindBuiltinFile --
 *	Looks a name up, byte for byte, with no normalisation of any kind.
 * Results:
 *	The newest entry of that name, or nullptr.
 */
const BuiltinFile *FindBuiltinFile(const char *name)
{
    for (const BuiltinFile *f = buckets[BuiltinBucket(name)]; f != nullptr; f = f->next) {
        if (std::strcmp(f->name, name) == 0) {
            return f;
        }
    }
    return nullptr;
}

/*
 * AddBuiltinFile --
 *	Adds an entry with its own copy of the name; the data is the caller's
 *	and must stay valid and end with a zero byte.
 * Results:
 *	None.
 * Side effects:
 *	The entry hides an older one of the same name.
 */
void AddBuiltinFile(const char *name, const char *data, int32_t length)
{
    auto entry = std::make_unique<OwnedEntry>();
    entry->name = name;
    entry->file = BuiltinFile{entry->name.c_str(), data, length, nullptr};
    PushEntry(&entry->file);
    ownedEntries.push_back(std::move(entry));
}

/*
 * LoadBuiltinTable --
 *	Puts every table entry, in table order, at the head of its chain.
 * Results:
 *	None.
 * Side effects:
 *	The entries' next fields are set; a later entry hides an earlier one
 *	of the same name.
 */
void LoadBuiltinTable(std::span<BuiltinFile> table)
{
    for (BuiltinFile &file : table) {
        PushEntry(&file);
    }
}

/*
 * IsBuiltinFolder --
 *	Tells the folders of absolute builtin names.
 * Results:
 *	True when path, written exactly so, is a folder of an absolute
 *	builtin name ("/" is never one).
 */
bool IsBuiltinFolder(std::string_view path)
{
    return folders.find(path) != folders.end();
}

/*
 * BuiltinFolderEntries --
 *	Lists a builtin folder.
 * Results:
 *	The full names of the entries directly in a builtin folder, sorted;
 *	empty for any other path.
 */
std::vector<std::string> BuiltinFolderEntries(std::string_view path)
{
    auto folder = folders.find(path);
    if (folder == folders.end()) {
        return {};
    }
    return {folder->second.begin(), folder->second.end()};
}
