#ifdef ENVMAP_TYPE_CUBE_UV
#endif
