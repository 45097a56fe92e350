import QtQuick
import Varnel.Components

// The plain page frame: a CommonScaffold with title, actions and body only, never loading.
CommonScaffold {
    isLoading: false
}
