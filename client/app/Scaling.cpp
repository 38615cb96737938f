/*
 * Supplies the width and height that the scale functions divide by. The followed window's size is
 * used when one is set, otherwise the primary screen's size, otherwise the design size, which
 * gives ratios of 1. metricsChanged fires on each resize of the window and on every setWindow().
 */
#include "Scaling.h"

#include "Platform.h"

#include <QGuiApplication>
#include <QScreen>

void Scaling::setWindow(QWindow *window)
{
    // Cuts the previous window's connections so its resizes stop signalling.
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (window) {
        connect(window, &QWindow::widthChanged, this, &Scaling::metricsChanged);
        connect(window, &QWindow::heightChanged, this, &Scaling::metricsChanged);
    }
    // Emitted even for a null window, because the size source then switches to the screen.
    emit metricsChanged();
}

qreal Scaling::screenWidth() const
{
    if (m_window)
        return m_window->width();
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->size().width() : designWidth;
}

qreal Scaling::screenHeight() const
{
    if (m_window)
        return m_window->height();
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->size().height() : designHeight;
}

bool Scaling::isDesktop()
{
    return !Platform::isPhone;
}
