#pragma once
// The places the windows send the seller to. A window's place is its name in
// the application's table of windows; only the places another window sends
// the seller to are named here, so a window nobody is sent to needs nothing.

namespace places {

inline constexpr char kLogin[] = "login";
inline constexpr char kPublish[] = "publish";
inline constexpr char kHero[] = "hero";

}  // namespace places
