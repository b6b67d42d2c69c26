// The contract between `app` and the web engine plugin `kelmar_webengine`, the only library that
// links Qt WebEngine. Chromium maps well over 100 MB and slows every start-up that loads it, so the
// plugin is loaded (and never unloaded) only when a page first starts a web view.
//
// The plugin lives next to the app library, in the `data` folder beside the executable, and
// exports one `extern "C"` function that returns its table. Both are built from the same sources
// with the same compiler, so the table may carry C++ types.
#pragma once

#include <QString>
#include <QStringList>

namespace kelmar::platform {

class WebViewController;

inline constexpr int kWebViewPluginApiVersion = 1;
inline constexpr char kWebViewPluginEntrySymbol[] = "kelmar_web_view_plugin";
inline constexpr char kWebViewPluginName[] = "kelmar_webengine";

struct WebViewPluginApi {
    int version; // kWebViewPluginApiVersion
    // A new controller on the engine; the caller owns it. The engine starts in its `initialize`.
    WebViewController *(*createController)();
};

using WebViewPluginEntryFn = const WebViewPluginApi *(*)();

// Where the plugin is looked for, in this order (without the platform's prefix and suffix).
QStringList webViewPluginCandidates();

// The loaded plugin's table. Throws WebViewUnavailable naming what went wrong when the plugin
// cannot be found or loaded or speaks another version; a later call tries again.
const WebViewPluginApi &webViewPlugin();

} // namespace kelmar::platform
