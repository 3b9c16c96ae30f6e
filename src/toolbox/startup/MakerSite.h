/*
 * MakerSite.h --
 *
 *	The maker's web site, whose support pages the messages point to.
 */

#ifndef ORLITH_TOOLBOX_MAKERSITE_H
#define ORLITH_TOOLBOX_MAKERSITE_H

inline constexpr const char MAKER_SITE[] = "https://www.orlith.example";

#endif
