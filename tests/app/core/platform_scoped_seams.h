// Installs a test double into one process-wide platform seam for the life of a test and puts the
// previous instance back afterwards.
#pragma once

#include "core/platform/clock.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/preferences.h"
#include "core/platform/scripted_file_dialogs.h"
#include "core/platform/window_frame.h"

#include <memory>

namespace kelmar::test {

template<class Interface, class Double,
         std::unique_ptr<Interface> (*Replace)(std::unique_ptr<Interface>)>
class ScopedSeam {
public:
    template<class... Args> explicit ScopedSeam(Args &&...args) {
        auto instance = std::make_unique<Double>(std::forward<Args>(args)...);
        m_double = instance.get();
        m_previous = Replace(std::move(instance));
    }
    ~ScopedSeam() { Replace(std::move(m_previous)); }
    ScopedSeam(const ScopedSeam &) = delete;
    ScopedSeam &operator=(const ScopedSeam &) = delete;

    Double *operator->() const { return m_double; }
    Double &operator*() const { return *m_double; }

private:
    Double *m_double = nullptr;
    std::unique_ptr<Interface> m_previous;
};

template<class Double>
using ScopedClock = ScopedSeam<platform::Clock, Double, &platform::replaceClock>;
template<class Double>
using ScopedWindowFrame = ScopedSeam<platform::WindowFrame, Double, &platform::replaceWindowFrame>;
template<class Double>
using ScopedPreferences = ScopedSeam<platform::Preferences, Double, &platform::replacePreferences>;
// The file dialogs answered from the test's queues.
using ScopedFileDialogs =
    ScopedSeam<platform::FileDialogs, platform::ScriptedFileDialogs, &platform::replaceFileDialogs>;

} // namespace kelmar::test
