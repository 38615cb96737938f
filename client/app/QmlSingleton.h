#pragma once

#include <QJSEngine>

// Hands QML the process-wide instance of a singleton; C++ keeps ownership. Used by each
// singleton's static create(). The class must not be default-constructible: Qt 6.4 would
// build its own instance instead of asking create().
template <typename T> T *qmlSingleton(T *instance)
{
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}
