#pragma once

// How big one work may be and how much one user may have waiting at once. The submission
// checks, the queue and the production line share these numbers; the README lists them with
// the refusals a client gets.
namespace WorkLimits {

// Shots of one work.
inline constexpr int kMaxShots = 200;
// Characters (UTF-16 code units) of one work's narration, all its shots together: what the
// client lets an article be.
inline constexpr int kMaxNarrationLength = 3000;

// Works one user may have waiting or being made (the service's --max-queued-works changes it).
inline constexpr int kMaxQueuedWorks = 10;
// Repaints waiting or being painted, for one user and for one shot.
inline constexpr int kMaxQueuedRepaints = 20;
inline constexpr int kMaxQueuedShotRepaints = 3;

} // namespace WorkLimits
