import QtQml

// The behaviour of a ListItem on tap. The plain Delegate stands for a row without behaviour (its tap
// runs the row's own `tap` signal); the subtypes open an input or options dialog, open a page, flip a
// switch or act as a radio choice.
QtObject {
    property string delegateKind: ""
}
