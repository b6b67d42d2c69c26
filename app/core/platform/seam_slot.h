// Holder of one process-wide seam instance: created lazily with its default implementation,
// replaceable by tests and by start-up.
#pragma once

#include <memory>
#include <utility>

namespace kelmar::platform::detail {

template<class Interface, class Default> class SeamSlot {
public:
    Interface &get() {
        if (!m_instance)
            m_instance = std::make_unique<Default>();
        return *m_instance;
    }
    std::unique_ptr<Interface> replace(std::unique_ptr<Interface> next) {
        return std::exchange(m_instance, std::move(next));
    }

private:
    std::unique_ptr<Interface> m_instance;
};

} // namespace kelmar::platform::detail
