// The shared library App is made of the layer libraries; this unit only gives
// the library a source of its own.
