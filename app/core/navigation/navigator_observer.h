// Told of every change of a navigator's stack, after it happened. `previousRoute` is the route
// below the one concerned (null when there is none).
#pragma once

namespace kelmar::core {

class Route;

class NavigatorObserver {
public:
    virtual ~NavigatorObserver() = default;
    virtual void didPush(Route *route, Route *previousRoute) = 0;
    virtual void didPop(Route *route, Route *previousRoute) = 0;
    virtual void didRemove(Route *route, Route *previousRoute) = 0;
    virtual void didReplace(Route *newRoute, Route *oldRoute) = 0;
};

} // namespace kelmar::core
