// MIT-SHM puts on a connection of their own: a segment the server reads
// from (made by the server and passed as a file where it can, System V
// otherwise), one put and one GetInputFocus request per picture, and the
// answer to the latter read before the segment is written again. At a
// larger scale the put goes into a pixmap of the picture's own size, and
// RENDER enlarges it into the window with the nearest pixel, each pixel a
// scale x scale block as GDI's enlargement gives it.
#include "platform/win/user/user_xupload.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>  // xcb_poll_for_reply

#include <bit>
#include <cstdint>
#include <cstdlib>

struct X_UPLOAD {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
    uint8_t depth = 0;
    xcb_shm_seg_t segment = 0;  // 0: none attached
    uint32_t* pixels = nullptr;
    size_t mappedBytes = 0;     // pixels mapped from the server's file; 0: a System V segment
    bool serverSegments = false;  // the server makes segments and passes them (MIT-SHM 1.2)
    int widthPx = 0;
    int heightPx = 0;
    bool answerPending = false;  // a GetInputFocus sent after the last put, not yet read
    xcb_get_input_focus_cookie_t answer{};
    bool failed = false;
    xcb_render_pictformat_t format = 0;  // the window's, for RENDER; 0: no RENDER
    xcb_render_picture_t window_picture = 0;
    xcb_pixmap_t pixmap = 0;             // the picture at one to one, and its RENDER picture
    xcb_render_picture_t pixmap_picture = 0;
    int pixmapScale = 0;                 // the enlargement its picture is set to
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

// The RENDER format of the window's visual; 0 where RENDER is not there.
xcb_render_pictformat_t RenderFormat(xcb_connection_t* c, xcb_visualid_t visual) {
    const xcb_query_extension_reply_t* render = xcb_get_extension_data(c, &xcb_render_id);
    if (!render || !render->present) return 0;
    xcb_render_query_version_reply_t* version =
        xcb_render_query_version_reply(c, xcb_render_query_version(c, 0, 11), nullptr);
    if (!version) return 0;
    const bool transforms = version->major_version > 0 || version->minor_version >= 6;  // filters: 0.6
    std::free(version);
    if (!transforms) return 0;
    xcb_render_query_pict_formats_reply_t* formats =
        xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr);
    if (!formats) return 0;
    xcb_render_pictformat_t found = 0;
    for (auto s = xcb_render_query_pict_formats_screens_iterator(formats); s.rem > 0 && !found;
         xcb_render_pictscreen_next(&s)) {
        for (auto d = xcb_render_pictscreen_depths_iterator(s.data); d.rem > 0 && !found;
             xcb_render_pictdepth_next(&d)) {
            for (auto v = xcb_render_pictdepth_visuals_iterator(d.data); v.rem > 0; xcb_render_pictvisual_next(&v)) {
                if (v.data->visual == visual) {
                    found = v.data->format;
                    break;
                }
            }
        }
    }
    std::free(formats);
    return found;
}

void DropPixmap(X_UPLOAD* u) {
    if (u->pixmap_picture) xcb_render_free_picture(u->connection, u->pixmap_picture);
    if (u->pixmap) xcb_free_pixmap(u->connection, u->pixmap);
    u->pixmap_picture = 0;
    u->pixmap = 0;
    u->pixmapScale = 0;
}

// The pixmap of the segment's size, its picture enlarging by scale.
bool FitPixmap(X_UPLOAD* u, int scale) {
    if (!u->format || !u->window_picture) return false;
    if (u->pixmap && u->pixmapScale == scale) return true;
    DropPixmap(u);
    u->pixmap = xcb_generate_id(u->connection);
    xcb_create_pixmap(u->connection, u->depth, u->pixmap, u->window, uint16_t(u->widthPx), uint16_t(u->heightPx));
    u->pixmap_picture = xcb_generate_id(u->connection);
    xcb_render_create_picture(u->connection, u->pixmap_picture, u->pixmap, u->format, 0, nullptr);
    // Window pixel (x + 1/2) / scale: its block's picture pixel, exactly
    // for any coordinate of 16 bits.
    const xcb_render_fixed_t one = 1 << 16;
    const xcb_render_transform_t shrink = {one / scale, 0, 0, 0, one / scale, 0, 0, 0, one};
    xcb_render_set_picture_transform(u->connection, u->pixmap_picture, shrink);
    static const char NEAREST[] = "nearest";
    xcb_render_set_picture_filter(u->connection, u->pixmap_picture, sizeof NEAREST - 1, NEAREST, 0, nullptr);
    u->pixmapScale = scale;
    return true;
}

void DropSegment(X_UPLOAD* u) {
    DropPixmap(u);
    if (u->segment) {
        xcb_shm_detach(u->connection, u->segment);
        u->segment = 0;
    }
    if (u->pixels) {
        if (u->mappedBytes) {
            munmap(u->pixels, u->mappedBytes);
        } else {
            shmdt(u->pixels);
        }
        u->pixels = nullptr;
        u->mappedBytes = 0;
    }
    u->widthPx = u->heightPx = 0;
}

// A segment the server makes and passes as a file, mapped here: no System V
// id that another IPC namespace could take for one of its own.
bool MakeServerSegment(X_UPLOAD* u, size_t size) {
    const xcb_shm_seg_t segment = xcb_generate_id(u->connection);
    xcb_shm_create_segment_reply_t* reply = xcb_shm_create_segment_reply(
        u->connection, xcb_shm_create_segment(u->connection, segment, uint32_t(size), 0), nullptr);
    if (!reply) return false;
    int* fds = xcb_shm_create_segment_reply_fds(u->connection, reply);
    void* at = MAP_FAILED;
    if (reply->nfd == 1) at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fds[0], 0);
    for (int i = 0; i < reply->nfd; ++i) close(fds[i]);
    std::free(reply);
    if (at == MAP_FAILED) {
        xcb_shm_detach(u->connection, segment);
        return false;
    }
    u->segment = segment;
    u->pixels = static_cast<uint32_t*>(at);
    u->mappedBytes = size;
    return true;
}

// A segment of widthPx x heightPx pixels that the server has attached: one
// it makes where it can, a System V one otherwise, which goes away with the
// last of the two that hold it.
bool MakeSegment(X_UPLOAD* u, int widthPx, int heightPx) {
    const size_t size = size_t(widthPx) * size_t(heightPx) * sizeof(uint32_t);
    if (size > UINT32_MAX) return false;
    if (u->serverSegments && MakeServerSegment(u, size)) {
        u->widthPx = widthPx;
        u->heightPx = heightPx;
        return true;
    }
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* at = shmat(id, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    const xcb_shm_seg_t segment = xcb_generate_id(u->connection);
    xcb_generic_error_t* error =
        xcb_request_check(u->connection, xcb_shm_attach_checked(u->connection, segment, uint32_t(id), 1));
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
// and any error the server sent meanwhile. By the next picture it has come
// long since: it is read without a poll of the connection first.
bool TakeAnswer(X_UPLOAD* u) {
    if (u->failed) return false;
    if (u->answerPending) {
        u->answerPending = false;
        void* answer = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (!xcb_poll_for_reply(u->connection, u->answer.sequence, &answer, &error)) {
            answer = xcb_get_input_focus_reply(u->connection, u->answer, &error);
        }
        std::free(answer);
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
    const bool serverSegments =
        version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2);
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
    const bool usable =
        geometry && attributes && screen && TakesGdiPixels(c, screen, attributes->visual, geometry->depth);
    const uint8_t depth = geometry ? geometry->depth : 0;
    const xcb_render_pictformat_t format = usable ? RenderFormat(c, attributes->visual) : 0;
    std::free(geometry);
    std::free(attributes);
    if (!usable) return fail();
    auto* u = new X_UPLOAD;
    u->connection = c;
    u->window = window;
    u->depth = depth;
    u->serverSegments = serverSegments;
    u->gc = xcb_generate_id(c);
    const uint32_t noExposures = 0;
    xcb_create_gc(c, u->gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    u->format = format;
    if (format) {
        u->window_picture = xcb_generate_id(c);
        xcb_render_create_picture(c, u->window_picture, window, format, 0, nullptr);
    }
    return u;
}

void CloseXUpload(X_UPLOAD* upload) {
    if (!upload) return;
    DropSegment(upload);
    if (upload->window_picture) xcb_render_free_picture(upload->connection, upload->window_picture);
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

bool XUploadPut(X_UPLOAD* upload, int left, int top, int right, int bottom, int x, int y, int scale) {
    if (upload->failed || !upload->segment || scale < 1) return false;
    if (scale != 1 && !FitPixmap(upload, scale)) return false;
    if (left < right && top < bottom) {
        xcb_connection_t* c = upload->connection;
        const auto width = uint16_t(right - left);
        const auto height = uint16_t(bottom - top);
        if (scale == 1) {
            xcb_shm_put_image(c, upload->window, upload->gc, uint16_t(upload->widthPx), uint16_t(upload->heightPx),
                              uint16_t(left), uint16_t(top), width, height, int16_t(x), int16_t(y), upload->depth,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, 0, upload->segment, 0);
        } else {
            xcb_shm_put_image(c, upload->pixmap, upload->gc, uint16_t(upload->widthPx), uint16_t(upload->heightPx),
                              uint16_t(left), uint16_t(top), width, height, int16_t(left), int16_t(top),
                              upload->depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, upload->segment, 0);
            xcb_render_composite(c, XCB_RENDER_PICT_OP_SRC, upload->pixmap_picture, XCB_NONE, upload->window_picture,
                                 int16_t(left * scale), int16_t(top * scale), 0, 0, int16_t(x), int16_t(y),
                                 uint16_t(width * scale), uint16_t(height * scale));
        }
        upload->answer = xcb_get_input_focus(c);
        upload->answerPending = true;
    }
    return xcb_flush(upload->connection) > 0;
}

void SettleXUpload(X_UPLOAD* upload) {
    if (upload) TakeAnswer(upload);
}
