#pragma once

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>

// Hands QML the process-wide instance of a singleton; C++ keeps ownership. Used by each
// singleton's static create(). The class must not be default-constructible: Qt 6.4 would
// build its own instance instead of asking create().
template <typename T> T *qmlSingleton(T *instance)
{
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

// The process-wide instance of T (a QObject that takes its parent as its only argument).
// Start-up creates it in main() and owns it, so it goes before the application object does.
// Each new instance is the current one until it is destroyed, then the one before it is again:
// a test builds fresh ones for itself. Code that runs with no owner at all (a test of one
// screen) gets one parented to the application object, which therefore never outlives it.
template <typename T> class ProcessWide
{
public:
    static T *instance()
    {
        if (!s_current) {
            Q_ASSERT_X(QCoreApplication::instance(), "ProcessWide", "the application object comes first");
            new T(QCoreApplication::instance());
        }
        return static_cast<T *>(s_current);
    }
    // The current instance, or nullptr: for objects that need more than a parent to be built
    // (start-up and each test make theirs).
    static T *current() { return static_cast<T *>(s_current); }

    ProcessWide(const ProcessWide &) = delete;
    ProcessWide &operator=(const ProcessWide &) = delete;

protected:
    // Kept as the base until it is asked for: while this runs, the T around it is not built yet,
    // and casting to it would be undefined.
    ProcessWide()
        : m_previous(static_cast<T *>(s_current))
    {
        s_current = this;
    }
    ~ProcessWide()
    {
        if (s_current == this)
            s_current = m_previous.data();
    }

private:
    static inline ProcessWide *s_current = nullptr;
    QPointer<T> m_previous;
};
