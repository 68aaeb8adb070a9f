// MIT-SHM puts on a connection of their own: a System V segment the server
// reads from, one put and one GetInputFocus request per picture, and the
// answer to the latter read before the segment is written again.
#include "platform/win/user/user_xupload.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <bit>
#include <cstdlib>

struct X_UPLOAD {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
    uint8_t depth = 0;
    xcb_shm_seg_t segment = 0;  // 0: none attached
    uint32_t* pixels = nullptr;
    int widthPx = 0;
    int heightPx = 0;
    bool answerPending = false;  // a GetInputFocus sent after the last put, not yet read
    xcb_get_input_focus_cookie_t answer{};
    bool failed = false;
};

namespace {

// The visual of the window takes GDI's pixels as they are: 24 or 32 bits
// of depth at 32 bits a pixel, red, green and blue in bytes 2, 1 and 0 of
// the host's word.
bool TakesGdiPixels(xcb_connection_t* c, const xcb_screen_t* screen, xcb_visualid_t visual, uint8_t depth) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const uint8_t hostOrder =
        std::endian::native == std::endian::little ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
    if (setup->image_byte_order != hostOrder || (depth != 24 && depth != 32)) return false;
    bool format32 = false;
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f)) {
        if (f.data->depth == depth) format32 = f.data->bits_per_pixel == 32;
    }
    if (!format32) return false;
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem > 0; xcb_depth_next(&d)) {
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
            if (v.data->visual_id != visual) continue;
            return (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR || v.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR) &&
                   v.data->red_mask == 0xFF0000u && v.data->green_mask == 0xFF00u && v.data->blue_mask == 0xFFu;
        }
    }
    return false;
}

void DropSegment(X_UPLOAD* u) {
    if (u->segment) {
        xcb_shm_detach(u->connection, u->segment);
        u->segment = 0;
    }
    if (u->pixels) {
        shmdt(u->pixels);
        u->pixels = nullptr;
    }
    u->widthPx = u->heightPx = 0;
}

// A segment of widthPx x heightPx pixels that the server has attached; it
// goes away with the last of the two that hold it.
bool MakeSegment(X_UPLOAD* u, int widthPx, int heightPx) {
    const size_t size = size_t(widthPx) * size_t(heightPx) * sizeof(uint32_t);
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* at = shmat(id, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    const xcb_shm_seg_t segment = xcb_generate_id(u->connection);
    xcb_generic_error_t* error = xcb_request_check(u->connection, xcb_shm_attach_checked(u->connection, segment, uint32_t(id), 1));
    shmctl(id, IPC_RMID, nullptr);  // the server has it now, or never will
    if (error) {
        std::free(error);
        shmdt(at);
        return false;
    }
    u->segment = segment;
    u->pixels = static_cast<uint32_t*>(at);
    u->widthPx = widthPx;
    u->heightPx = heightPx;
    return true;
}

// Reads the answer to the last put, waiting only if it has not come yet,
// and any error the server sent meanwhile.
bool TakeAnswer(X_UPLOAD* u) {
    if (u->failed) return false;
    if (u->answerPending) {
        u->answerPending = false;
        xcb_generic_error_t* error = nullptr;
        std::free(xcb_get_input_focus_reply(u->connection, u->answer, &error));
        if (error) {
            std::free(error);
            u->failed = true;
        }
    }
    // Puts are sent unchecked: their errors come as events.
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(u->connection)) {
        if (event->response_type == 0) u->failed = true;
        std::free(event);
    }
    if (xcb_connection_has_error(u->connection)) u->failed = true;
    return !u->failed;
}

}  // namespace

X_UPLOAD* OpenXUpload(uint32_t window) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    auto fail = [c]() -> X_UPLOAD* {
        xcb_disconnect(c);
        return nullptr;
    };
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    if (!shm || !shm->present) return fail();
    xcb_shm_query_version_reply_t* version = xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr);
    if (!version) return fail();
    std::free(version);
    // The window must be there on this connection's display: the same one
    // as Qt's, with the same root.
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const xcb_screen_t* screen = nullptr;
    for (xcb_screen_iterator_t s = xcb_setup_roots_iterator(xcb_get_setup(c)); s.rem > 0; xcb_screen_next(&s)) {
        if (geometry && s.data->root == geometry->root) screen = s.data;
    }
    const bool usable = geometry && attributes && screen && TakesGdiPixels(c, screen, attributes->visual, geometry->depth);
    const uint8_t depth = geometry ? geometry->depth : 0;
    std::free(geometry);
    std::free(attributes);
    if (!usable) return fail();
    auto* u = new X_UPLOAD;
    u->connection = c;
    u->window = window;
    u->depth = depth;
    u->gc = xcb_generate_id(c);
    const uint32_t noExposures = 0;
    xcb_create_gc(c, u->gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    return u;
}

void CloseXUpload(X_UPLOAD* upload) {
    if (!upload) return;
    DropSegment(upload);
    xcb_disconnect(upload->connection);
    delete upload;
}

bool XUploadPlane(X_UPLOAD* upload, int widthPx, int heightPx, PIXEL_PLANE* plane, bool* kept) {
    if (!TakeAnswer(upload) || widthPx <= 0 || heightPx <= 0) return false;
    *kept = upload->widthPx == widthPx && upload->heightPx == heightPx && upload->pixels;
    if (!*kept) {
        DropSegment(upload);
        if (!MakeSegment(upload, widthPx, heightPx)) {
            upload->failed = true;
            return false;
        }
    }
    *plane = PIXEL_PLANE{upload->pixels, widthPx, widthPx, heightPx};
    return true;
}

bool XUploadPut(X_UPLOAD* upload, int left, int top, int right, int bottom, int x, int y) {
    if (upload->failed || !upload->segment) return false;
    if (left < right && top < bottom) {
        xcb_shm_put_image(upload->connection, upload->window, upload->gc, uint16_t(upload->widthPx),
                          uint16_t(upload->heightPx), uint16_t(left), uint16_t(top), uint16_t(right - left),
                          uint16_t(bottom - top), int16_t(x), int16_t(y), upload->depth, XCB_IMAGE_FORMAT_Z_PIXMAP,
                          0, upload->segment, 0);
        upload->answer = xcb_get_input_focus(upload->connection);
        upload->answerPending = true;
    }
    return xcb_flush(upload->connection) > 0;
}

void SettleXUpload(X_UPLOAD* upload) {
    if (upload) TakeAnswer(upload);
}
