#pragma once
// Who the game is to the platform: the package id names its store page and its data.
namespace ct::app {

inline constexpr const char* kPackageId = "com.candytubes.game";

}  // namespace ct::app
