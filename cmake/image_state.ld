/* Sanitized host links: the image's state, guarded by the address sanitizer in the
   section ".imgstate" (include/image_state.h), and whatever uninstrumented code put
   in "imgstate", gathered into one output section "imgstate", whose bounds the
   linker names __start_imgstate and __stop_imgstate for the snapshot. */
SECTIONS {
  imgstate : { *(imgstate) *(.imgstate) }
}
INSERT AFTER .data;
