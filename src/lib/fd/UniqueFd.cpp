/*
 * UniqueFd.cpp --
 *
 *	The descriptor owner (UniqueFd.h).
 */

#include "lib/fd/UniqueFd.h"

#include <cerrno>
#include <unistd.h>

/*
 * UniqueFd::Reset --
 *	Closes the descriptor held and takes another.
 * Results:
 *	None.
 * Side effects:
 *	Closes the old descriptor, if any. errno is kept, so a caller that
 *	reports an error after dropping a socket still reports the right one.
 */
void UniqueFd::Reset(int fd)
{
    if (fd_ >= 0) {
        int saved = errno;
        close(fd_);
        errno = saved;
    }
    fd_ = fd;
}
