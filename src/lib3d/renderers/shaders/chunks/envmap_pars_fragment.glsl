#ifdef USE_ENVMAP
#endif
