#pragma once

// How much one work may ask of the production line, and how much one user may have queued at
// once. Submissions over these are refused with a message, before anything is stored; the
// line's memory does not grow with a work's length (sound is mixed in blocks, each shot encoded
// on its own), so these bound its time and disk. The README lists them with their refusals.
namespace WorkLimits {

// Shots in one work.
inline constexpr int kMaxShots = 300;
// Characters in one shot's text.
inline constexpr int kMaxShotTextLength = 149;
// Characters of narration in one work, all shots together: about half an hour of video at
// normal speed.
inline constexpr int kMaxNarrationLength = 6000;

// Works one user may have waiting or being made (the service's --max-queued-works changes it).
inline constexpr int kMaxQueuedWorks = 10;
// Repaints waiting or being painted, for one user and for one shot.
inline constexpr int kMaxQueuedRepaints = 20;
inline constexpr int kMaxQueuedShotRepaints = 3;

} // namespace WorkLimits
