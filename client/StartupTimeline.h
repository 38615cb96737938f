#pragma once

class QQuickWindow;

// Marks on the way from main() to the first frame: milliseconds since main() began, the
// processor time of the process, and the resident memory at each step, on the category
// qirvo.startup: off unless QT_LOGGING_RULES turns it on, and nothing is measured while it is off.
namespace StartupTimeline {

void begin();
void mark(const char *step);
// Marks the first frame the window puts out, and the memory a second after it.
void watchFirstFrame(QQuickWindow *window);

} // namespace StartupTimeline
