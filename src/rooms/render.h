// Room and object rendering into any bitmap: draw_room and draw_object draw
// into the window's bitmaps; the exporters draw the same pictures a second
// time into 8-bit bitmaps that keep the palette indices themselves.
#pragma once

struct BITMAP;

// The colour that a masked blit skips in 16-bit bitmaps: what the window
// leaves of a version 8 or 9 object where it is transparent.
enum { MASK_COLOUR = 0xF81F };

// Draws the loaded room (its picture, or its mask in mask mode) into target
// as draw_room does, with `clear` as the background, and lays the walking
// boxes over it when `boxes` is set. Honours the target's clipping rectangle.
// Returns false, after the alert, when the room's file cannot be opened.
bool render_room(BITMAP* target, int clear, bool boxes);

// Draws object n as draw_object does: clears target to `clear` (under its
// current clipping rectangle), clips it to the object and decodes; versions 8
// and 9 clear the object's area to `mask` first. An index at or beyond
// numobjs, and an object without a picture of its own (object_has_picture),
// clear the whole target to `clear` and draw nothing. Returns false
// only when the room's file cannot be opened (after the alert).
bool render_object(unsigned n, BITMAP* target, int clear, int mask);
