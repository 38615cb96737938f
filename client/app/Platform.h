#pragma once

#include <QtGlobal>

// The system this program was built for: the one place that asks the compiler. Rules that
// differ by system test these constants in plain C++, so every branch keeps compiling.
namespace Platform {

enum class System { Windows, MacOS, Linux, Android, IOS, Other };

#if defined(Q_OS_WIN)
inline constexpr System system = System::Windows;
#elif defined(Q_OS_MACOS)
inline constexpr System system = System::MacOS;
#elif defined(Q_OS_ANDROID)
inline constexpr System system = System::Android;
#elif defined(Q_OS_IOS)
inline constexpr System system = System::IOS;
#elif defined(Q_OS_LINUX)
inline constexpr System system = System::Linux;
#else
inline constexpr System system = System::Other;
#endif

inline constexpr bool isPhone = system == System::Android || system == System::IOS;

} // namespace Platform
