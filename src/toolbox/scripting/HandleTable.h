/*
 * HandleTable.h --
 *
 *	Native objects seen from scripts as handle strings: a kind's prefix,
 *	"_p_0x" and eight upper-case hexadecimal digits of a non-zero
 *	identifier ("Message_Channel_p_0x0000002A"). One table per kind maps
 *	identifiers back to live objects, so a forged or stale number finds
 *	nothing; a handle is never a pointer value.
 *
 *	Identifiers are handed out in turn from 1, skipping 0 and every
 *	identifier still live, so two live objects never share one, and a
 *	closed object's number is not reused until the counter wraps.
 *
 *	A table either owns its objects (the default, std::unique_ptr) or only
 *	names objects that another owner keeps (Holder = T *), as for the
 *	records of a partition list.
 *
 *	Every operation takes constant time on average: the table keeps a
 *	second index from each live object to its identifier, so removing
 *	the records of a list of n partitions costs O(n), not a scan of the
 *	whole table per record. An object is live under one identifier at a
 *	time; adding an object that is already live is not allowed.
 *
 *	Ownership and re-entrancy: tables are meant for the interpreter's one
 *	thread.
 */

#ifndef ORLITH_TOOLBOX_HANDLETABLE_H
#define ORLITH_TOOLBOX_HANDLETABLE_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

/*
 * Handle_Format --
 *	Writes the handle of identifier id: prefix, "_p_0x", eight upper-case
 *	hexadecimal digits.
 * Results:
 *	The handle.
 */
inline std::string Handle_Format(std::string_view prefix, uint32_t id)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "_p_0x%08X", id);
    return std::string(prefix) + digits;
}

/*
 * Handle_Parse --
 *	Reads a handle: the exact prefix and "_p_0x", then one to eight
 *	hexadecimal digits in either case; text after them is ignored.
 * Results:
 *	The identifier (possibly 0), or nullopt when the text does not have
 *	that form.
 */
inline std::optional<uint32_t> Handle_Parse(std::string_view prefix, std::string_view text)
{
    constexpr std::string_view marker = "_p_0x";
    if (!text.starts_with(prefix) || !text.substr(prefix.size()).starts_with(marker)) {
        return std::nullopt;
    }
    std::string_view digits = text.substr(prefix.size() + marker.size());
    uint32_t id = 0;
    size_t count = 0;
    for (; count < digits.size() && count < 8; count++) {
        char c = digits[count];
        uint32_t value;
        if (c >= '0' && c <= '9') {
            value = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            value = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            value = c - 'A' + 10;
        } else {
            break;
        }
        id = (id << 4) | value;
    }
    if (count == 0) {
        return std::nullopt;
    }
    return id;
}

template <typename T, typename Holder = std::unique_ptr<T>> class HandleTable {
public:
    explicit HandleTable(std::string_view prefix) : prefix_(prefix) {}

    /* The handle of the no-object value, identifier 0. */
    std::string NoHandle() const { return Handle_Format(prefix_, 0); }

    /* Makes object live and answers its handle. */
    std::string Add(Holder object)
    {
        while (nextId_ == 0 || live_.count(nextId_) != 0) {
            nextId_++;
        }
        uint32_t id = nextId_++;
        const T *key = Address(object);
        live_.emplace(id, std::move(object));
        ids_.emplace(key, id);
        return Handle_Format(prefix_, id);
    }

    /* The live object a handle names, or nullptr for a malformed handle,
     * the number 0 and a number that names nothing. */
    T *Find(std::string_view handle) const
    {
        std::optional<uint32_t> id = Handle_Parse(prefix_, handle);
        if (!id) {
            return nullptr;
        }
        auto found = live_.find(*id);
        return found == live_.end() ? nullptr : &*found->second;
    }

    /* Ends the life of object in the table; an owning table destroys it.
     * Answers false when it was not live. */
    bool Remove(const T *object)
    {
        auto found = ids_.find(object);
        if (found == ids_.end()) {
            return false;
        }
        uint32_t id = found->second;
        ids_.erase(found);
        live_.erase(id); /* last: an owning table destroys the object here */
        return true;
    }

private:
    /* The object a holder names, without dereferencing it. */
    static const T *Address(const Holder &object)
    {
        if constexpr (std::is_pointer_v<Holder>) {
            return object;
        } else {
            return object.get();
        }
    }

    std::string prefix_;
    std::unordered_map<uint32_t, Holder> live_;   /* identifier -> object */
    std::unordered_map<const T *, uint32_t> ids_; /* object -> identifier */
    uint32_t nextId_ = 1;
};

#endif
