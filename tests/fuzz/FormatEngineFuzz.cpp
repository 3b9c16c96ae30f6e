/*
 * FormatEngineFuzz.cpp --
 *
 *	libFuzzer harness for FormatEngine. The input up to its first zero
 *	byte is the format; the bytes after it answer the engine's argument
 *	requests in order, so every conversion gets an argument of the kind it
 *	reads: integers and reals straight from the bytes (any bit pattern,
 *	infinities and NaNs included), strings as zero-terminated copies (null
 *	now and then, and long runs to reach the heap path of "%q"), "%z"
 *	strings from Tcl_Alloc, and "%n" pointers to slots whose stored value
 *	is checked afterwards. The count returned must match the bytes that
 *	reached the sink, and the arguments the engine asked for must be the
 *	ones that the compile-time checker of Formatted.h expects for the same
 *	format (the type-checked front ends pack their arguments by it).
 *
 *	Tcl_Alloc, Tcl_Realloc and Tcl_Free are defined here on top of malloc:
 *	Tcl's own allocator carves small blocks out of large ones, which would
 *	hide overruns and leaks of the engine's heap memory from the sanitizer.
 */

#include "embed/FormatEngine.h"
#include "embed/Formatted.h"

#include <tcl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

char *Tcl_Alloc(unsigned int size)
{
    void *block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr) {
        std::abort();
    }
    return static_cast<char *>(block);
}

char *Tcl_Realloc(char *ptr, unsigned int size)
{
    void *block = std::realloc(ptr, size != 0 ? size : 1);
    if (block == nullptr) {
        std::abort();
    }
    return static_cast<char *>(block);
}

void Tcl_Free(char *ptr)
{
    std::free(ptr);
}

namespace {

/* Answers each argument request from the fuzzer's bytes. */
class FuzzArgSource final : public FormatArgSource {
public:
    FuzzArgSource(const uint8_t *data, size_t size, const std::string &output)
        : data_(data), size_(size), output_(output)
    {
    }

    int32_t NextInt() override
    {
        requests_.push_back(FormatArg::Kind::Int);
        uint32_t value = 0;
        Read(&value, sizeof value);
        return static_cast<int32_t>(value);
    }

    double NextDouble() override
    {
        requests_.push_back(FormatArg::Kind::Double);
        double value = 0.0;
        Read(&value, sizeof value);
        return value;
    }

    const char *NextString() override
    {
        requests_.push_back(FormatArg::Kind::String);
        if (!MakeString()) {
            return nullptr;
        }
        return strings_.back().c_str();
    }

    char *NextOwnedString() override
    {
        requests_.push_back(FormatArg::Kind::OwnedString);
        if (!MakeString()) {
            return nullptr;
        }
        const std::string &text = strings_.back();
        char *owned = Tcl_Alloc(static_cast<unsigned>(text.size() + 1));
        std::memcpy(owned, text.c_str(), text.size() + 1);
        return owned;
    }

    int *NextIntPointer() override
    {
        requests_.push_back(FormatArg::Kind::IntPointer);
        if (Byte() % 4 == 3) {
            return nullptr;
        }
        /* The engine stores the count right after reading the pointer,
         * before writing anything more. */
        slots_.push_back(-12345);
        expected_.push_back(static_cast<int>(output_.size()));
        return &slots_.back();
    }

    /* Every "%n" slot holds the count of its moment. */
    bool CountsStoredRight() const
    {
        for (size_t i = 0; i < slots_.size(); i++) {
            if (slots_[i] != expected_[i]) {
                return false;
            }
        }
        return true;
    }

    /* The kinds of argument the engine asked for, in order. */
    const std::vector<FormatArg::Kind> &Requests() const { return requests_; }

private:
    uint8_t Byte()
    {
        uint8_t byte = 0;
        Read(&byte, 1);
        return byte;
    }

    void Read(void *out, size_t count)
    {
        size_t take = count < size_ - next_ ? count : size_ - next_;
        std::memcpy(out, data_ + next_, take);
        next_ += take;
    }

    /* Selector 0: a null reference. 255: a long run of one byte, its
     * length (below 8192) in the next two bytes. Otherwise a copy of the next
     * selector - 1 input bytes (cut at a zero byte). */
    bool MakeString()
    {
        uint8_t selector = Byte();
        if (selector == 0) {
            return false;
        }
        if (selector == 255) {
            size_t length = Byte() & 0x1f;
            length = length << 8 | Byte();
            char fill = static_cast<char>(Byte());
            strings_.emplace_back(length, fill != '\0' ? fill : '{');
            return true;
        }
        size_t wanted = selector - 1u;
        size_t take = wanted < size_ - next_ ? wanted : size_ - next_;
        const char *text = reinterpret_cast<const char *>(data_ + next_);
        strings_.emplace_back(text, strnlen(text, take));
        next_ += take;
        return true;
    }

    const uint8_t *data_;
    size_t size_;
    size_t next_ = 0;
    const std::string &output_;
    std::deque<std::string> strings_;
    std::deque<int> slots_;
    std::deque<int> expected_;
    std::vector<FormatArg::Kind> requests_;
};

void AppendSink(void *sinkArg, const char *text, int count)
{
    if (count <= 0) {
        std::abort(); /* the engine hands over no empty pieces */
    }
    static_cast<std::string *>(sinkArg)->append(text, static_cast<size_t>(count));
}

/*
 * CheckerAgrees --
 *	Runs the compile-time checker on the format, allowing any kind for
 *	more arguments than the format can read.
 * Results:
 *	true when it expects the arguments the engine read, and a lone "%"
 *	exactly when the engine reported one.
 */
bool CheckerAgrees(const std::string &format, const std::vector<FormatArg::Kind> &requests,
                   bool lonePercent)
{
    std::vector<unsigned> accepts(format.size() + 2, ~0u);
    std::vector<FormatArg::Kind> kinds(accepts.size());
    FormatCheck check =
        FormatCheckKinds(format.c_str(), accepts.data(), kinds.data(), kinds.size());
    FormatCheck::Outcome expected =
        lonePercent ? FormatCheck::LonePercent : FormatCheck::TooManyArguments;
    if (check.status != expected || check.argument != requests.size()) {
        return false;
    }
    return std::equal(requests.begin(), requests.end(), kinds.begin());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const uint8_t *end = static_cast<const uint8_t *>(std::memchr(data, 0, size));
    size_t formatLength = end != nullptr ? static_cast<size_t>(end - data) : size;
    std::string format(reinterpret_cast<const char *>(data), formatLength);
    const uint8_t *argData = end != nullptr ? end + 1 : data + size;
    size_t argSize = static_cast<size_t>(data + size - argData);

    std::string output;
    FuzzArgSource args(argData, argSize, output);
    int count = FormatEngine(AppendSink, &output, format.c_str(), args);

    if (count == -1) {
        /* Only a format ending in a lone "%", which is still written. */
        if (output.empty() || output.back() != '%' || format.empty() || format.back() != '%') {
            std::abort();
        }
    } else if (count < 0 || static_cast<size_t>(count) != output.size()) {
        std::abort();
    }
    if (!args.CountsStoredRight() || !CheckerAgrees(format, args.Requests(), count == -1)) {
        std::abort();
    }
    return 0;
}
