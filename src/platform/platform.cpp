// Anchors the platform library; services live in the files beside it.
