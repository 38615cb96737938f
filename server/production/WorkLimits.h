#pragma once

// How much one work may ask of the production line. Submissions over these are refused with
// a message, before anything is stored; the line's memory does not grow with a work's length
// (sound is mixed in blocks, each shot encoded on its own), so these bound its time and disk.
namespace WorkLimits {

// Shots in one work.
constexpr int kMaxShots = 300;
// Characters in one shot's text.
constexpr int kMaxShotTextLength = 149;
// Characters of narration in one work, all shots together: about half an hour of video at
// normal speed.
constexpr int kMaxNarrationLength = 6000;

} // namespace WorkLimits
