/*
 * UniqueFd.h --
 *
 *	The owner of one file descriptor: it closes the descriptor when it
 *	goes, or when it takes another. Moved, never copied.
 */

#ifndef ORLITH_LIB_UNIQUEFD_H
#define ORLITH_LIB_UNIQUEFD_H

/* Owns one file descriptor and closes it when it goes. */
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.Release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    /* Closes the descriptor held, if any, and takes fd. */
    void Reset(int fd = -1);

private:
    int fd_ = -1;
};

#endif
