// Anchors the records library; the records themselves live in the files beside it.
