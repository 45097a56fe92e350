import Varnel.Shell

// Shown by the start-up steps once the window is prepared (hidden for a silent launch).
ShellWindow {
    visible: false
}
