/*
 * BuiltinStore.h --
 *
 *	The builtin file store: named byte strings (scripts and images) built
 *	into the executable and found by exact name. A hash of 83 chains;
 *	new entries go to the head of their chain, so a newer entry hides an
 *	older one of the same name. Entries are never removed: the store
 *	lives as long as the process and hands out pointers into its data.
 *
 *	One thread; no locking.
 */

#ifndef ORLITH_EMBED_BUILTINSTORE_H
#define ORLITH_EMBED_BUILTINSTORE_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/* One entry: a generated table's row, or one added at run time. */
struct BuiltinFile {
    const char *name; /* compared byte for byte */
    const char *data; /* content plus one zero byte that length does not count */
    int32_t length;
    BuiltinFile *next; /* next entry of the same chain */
};

constexpr int BUILTIN_BUCKET_COUNT = 83;

/* The hash of a name, and the chain it selects. */
int32_t BuiltinNameHash(const char *name);
int BuiltinBucket(const char *name);

/* The newest entry of a name, or nullptr. */
const BuiltinFile *FindBuiltinFile(const char *name);

/* Adds an entry at run time; the data is the caller's. */
void AddBuiltinFile(const char *name, const char *data, int32_t length);

/* Adds the entries of a generated table (embedgen), which must outlive
 * the process's use of the store. */
void LoadBuiltinTable(std::span<BuiltinFile> table);

/* The folders of absolute builtin names, for the directory answers that
 * Tcl's encoding look-up needs (stat and listing of a folder). */
bool IsBuiltinFolder(std::string_view path);
std::vector<std::string> BuiltinFolderEntries(std::string_view path);

#endif
