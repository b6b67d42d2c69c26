// A library in place of `app` that lacks the entry point: the host must refuse to start.
extern "C" __declspec(dllexport) int kelmar_app_start(int, char **) {
    return 0;
}
