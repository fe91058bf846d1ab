// Render targets and the off-screen frame: the pair of framebuffers drawn into in turn and
// letterboxed onto the window by Flip, the framebuffers of render-target textures with their
// depth renderbuffers shared by size, switching between them, and the full-viewport blit.
#include <GL/glew.h>

#include <cmath>

#include "zr/zrgl/glcore4/glcore4.h"

// Returns the whole space left over on one axis, not the margin per side. A 1280x720 frame on a
// 1920x1200 screen scales to a height of 1080, so y is 120. A 1024x768 frame on 1920x1080 would
// need a height of 1440, y comes out negative, and x becomes 1920 - 1440 = 480 instead. An empty
// frame gives no margins.
GL4Letterbox ComputeLetterbox(int sw, int sh, int fw, int fh)
{
    GL4Letterbox box{0, 0};
    if (fw <= 0 || fh <= 0)
        return box;
    box.y = sh - int(float(sw) / float(fw) * float(fh));
    if (box.y < 1) {
        box.y = 0;
        box.x = sw - int(float(sh) / float(fh) * float(fw));
    }
    return box;
}

// Tests the framebuffer bound at the moment and only logs a failure; the caller carries on.
void OpenGLES::CheckFramebuffer(const char* what)
{
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        GL4Log(kGL4ErrLog, "%s framebuffer incomplete: status 0x%04x\n", what, unsigned(status));
}

// Sets up either two off-screen framebuffers with one shared depth attachment, or direct drawing
// to the window. In the second case the names are 0, which is GL's default framebuffer, so code
// that binds m_fbos[m_fboindex] works in both modes. Old names are overwritten without being
// deleted, so DestroyFBOstuff has to run before a second call.
void OpenGLES::DoFBOstuff(bool use)
{
    if (use) {
        m_rtwidth = GL4IniGet("rt_width", gDefaultWidth);
        m_rtheight = GL4IniGet("rt_height", gDefaultHeight);
        m_fbodepth = 0;
        const int bits = GL4IniGet("rt_bits", 32);
        for (int i = 0; i < 2; i++) {
            glGenFramebuffers(1, &m_fbos[i]);
            glBindFramebuffer(GL_FRAMEBUFFER, m_fbos[i]);
            glGenTextures(1, &m_fbotex[i]);
            glBindTexture(GL_TEXTURE_2D, m_fbotex[i]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            if (bits == 16) {
                GL4Log(kGL4InfoLog, "Using %dx%dx16bit render target\n", m_rtwidth, m_rtheight);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, m_rtwidth, m_rtheight, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                             nullptr);
            } else {
                GL4Log(kGL4InfoLog, "Using %dx%dx24bit render target\n", m_rtwidth, m_rtheight);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, m_rtwidth, m_rtheight, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
            }
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_fbotex[i], 0);
            if (m_set.usedepthrenderbuffer) {
                // Created in the first pass only; the second framebuffer attaches the same
                // renderbuffer, which works because both have the same size.
                if (i == 0) {
                    glGenRenderbuffers(1, &m_fbodepth);
                    glBindRenderbuffer(GL_RENDERBUFFER, m_fbodepth);
                    glRenderbufferStorage(GL_RENDERBUFFER, m_depthformat, m_rtwidth, m_rtheight);
                    GL4Log(kGL4InfoLog, "Using depth renderbuffer\n");
                }
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_fbodepth);
            } else {
                // Relies on m_fbodepth having been zeroed before the loop: the first pass creates
                // the texture and the second finds it.
                if (!m_fbodepth) {
                    glGenTextures(1, &m_fbodepth);
                    glBindTexture(GL_TEXTURE_2D, m_fbodepth);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
                    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, m_rtwidth, m_rtheight, 0, GL_DEPTH_COMPONENT,
                                 GL_UNSIGNED_SHORT, nullptr);
                    GL4Log(kGL4InfoLog, "Using depth texture\n");
                }
                glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, m_fbodepth, 0);
            }
            glBindTexture(GL_TEXTURE_2D, 0);
            glBindRenderbuffer(GL_RENDERBUFFER, 0);
            CheckFramebuffer("off-screen");
        }
        m_fboindex = 0;
        // From here on the frame counts as the drawing surface, and TargetSize reports its size,
        // not the window's.
        m_width = m_rtwidth;
        m_height = m_rtheight;
        const GL4Letterbox box = ComputeLetterbox(m_screenwidth, m_screenheight, m_rtwidth, m_rtheight);
        m_marginx = box.x;
        m_marginy = box.y;
    } else {
        m_fbos[0] = m_fbos[1] = 0;
        m_fbotex[0] = m_fbotex[1] = 0;
        m_fbodepth = 0;
        m_fboindex = 0;
        m_width = m_rtwidth = m_screenwidth;
        m_height = m_rtheight = m_screenheight;
        m_marginx = m_marginy = 0;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbos[0]);
    // No real viewport has a width of -1, so the remembered rectangle cannot pass for the one GL
    // holds.
    for (int& v : m_glviewport)
        v = -1;
    SetViewport(0, 0, 1, 1);
    GL4Log(kGL4InfoLog, "viewport: %dx%d, (diff = %dx%d), screen=%dx%d\n", m_rtwidth, m_rtheight, m_marginx,
           m_marginy, m_screenwidth, m_screenheight);
}

void OpenGLES::DestroyFBOstuff()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The first name stands for the whole set: both framebuffers exist or neither does.
    if (m_fbos[0]) {
        glDeleteFramebuffers(1, &m_fbos[0]);
        glDeleteTextures(1, &m_fbotex[0]);
        if (m_fbodepth) {
            // The same member holds a renderbuffer or a texture name, so this setting must not
            // change between creation and destruction.
            if (m_set.usedepthrenderbuffer)
                glDeleteRenderbuffers(1, &m_fbodepth);
            else
                glDeleteTextures(1, &m_fbodepth);
        }
        glDeleteFramebuffers(1, &m_fbos[1]);
        glDeleteTextures(1, &m_fbotex[1]);
    }
    // With the names zeroed, a repeated call deletes nothing.
    m_fbos[0] = m_fbos[1] = 0;
    m_fbotex[0] = m_fbotex[1] = 0;
    m_fbodepth = 0;
    m_fboindex = 0;
}

// Gives a texture its own framebuffer so that it can be drawn into, and leaves the framebuffer and
// renderbuffer bindings as they were. The texture must already have its GL name and size. The
// result is 1 even when the framebuffer is reported incomplete.
int OpenGLES::CreateRTTContext(ZRGLTexture* t)
{
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &t->fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->texname, 0);
    // Width in the upper half and height in the lower: 512x256 gives 33554688. Keys are distinct
    // as long as both sizes stay below 65536.
    const uint32_t key = uint32_t(t->width) * 65536u + uint32_t(t->height);
    auto it = m_rtdepth.find(key);
    // Targets of equal size share one depth buffer, so drawing into one overwrites the depth left
    // by another. Memory is counted only when the buffer is created, at two bytes per pixel:
    // 262144 for 512x256.
    if (it == m_rtdepth.end()) {
        GLint boundrb = 0;
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &boundrb);
        GLuint rb = 0;
        glGenRenderbuffers(1, &rb);
        glBindRenderbuffer(GL_RENDERBUFFER, rb);
        glRenderbufferStorage(GL_RENDERBUFFER, m_depthformat, t->width, t->height);
        m_fbmemused += uint32_t(t->width) * uint32_t(t->height) * 2u;
        it = m_rtdepth.emplace(key, rb).first;
        glBindRenderbuffer(GL_RENDERBUFFER, GLuint(boundrb));
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, it->second);
    CheckFramebuffer("render-target");
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    return 1;
}

// Deletes the texture's framebuffer only; the depth buffer stays in m_rtdepth for other targets of
// that size. A texture without a framebuffer is ignored, so a second call does nothing.
void OpenGLES::DestroyRTTContext(ZRGLTexture* t)
{
    if (!t->fbo)
        return;
    // A current target going away returns drawing to the frame, upright again.
    if (m_rendertarget == t)
        SetRenderTarget(nullptr, 0);
    // If the bound framebuffer were deleted, GL would fall back to framebuffer 0, the window,
    // instead of the off-screen frame.
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbos[m_fboindex]);
    glDeleteFramebuffers(1, &t->fbo);
    t->fbo = 0;
}

void OpenGLES::TargetSize(int& w, int& h) const
{
    if (m_rendertarget) {
        w = m_rendertarget->width;
        h = m_rendertarget->height;
    } else {
        w = m_width;
        h = m_height;
    }
}

void OpenGLES::GetRenderTargetSize(float& width, float& height)
{
    int w = 0, h = 0;
    TargetSize(w, h);
    width = float(w);
    height = float(h);
}

// Negating the row twice restores it, so this must run exactly once for each change between frame
// and texture.
void OpenGLES::FlipProjectionY()
{
    for (float& v : m_proj[1])
        v = -v;
    UpdateVP();
}

void OpenGLES::SetRenderTarget(ZRGLTexture* t, int)
{
    // Only a change of kind flips: going from one texture straight to another keeps the projection
    // as it is.
    if ((t != nullptr) != (m_rendertarget != nullptr)) {
        // Drawing into a texture is flipped vertically so that the texture reads upright.
        FlipProjectionY();
    }
    m_rendertarget = t;
    if (t) {
        glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
        // Mirroring the picture reverses the winding of every triangle, so the front face has to
        // change along with the projection.
        glFrontFace(GL_CCW);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbos[m_fboindex]);
        glFrontFace(GL_CW);
    }
    // The stored viewport is relative to the target, so it is applied again for the new target's
    // size.
    SetViewport(m_viewportf[0], m_viewportf[1], m_viewportf[2], m_viewportf[3]);
}

// Brings the GL arrays in line with the desired table for the blit. It updates the same bound
// table as BindArrays, so later draws compare against what was really sent.
void OpenGLES::bindattribs()
{
    for (GLuint i = 0; i < GLuint(kGL4NumAttribs); i++) {
        const AttribArray& want = m_desiredattribs[i];
        AttribArray& have = m_boundattribs[i];
        if (want.count == 0) {
            if (have.count != 0)
                glDisableVertexAttribArray(i);
            have = want;
            continue;
        }
        if (have.count == 0)
            glEnableVertexAttribArray(i);
        if (have.pointer != want.pointer || have.type != want.type || have.stride != want.stride ||
            have.count != want.count)
            glVertexAttribPointer(i, GLint(want.count), want.type, i == 2 ? GL_TRUE : GL_FALSE, GLsizei(want.stride),
                                  reinterpret_cast<const void*>(uintptr_t(want.pointer)));
        have = want;
    }
    m_boundfrom = m_desiredfrom;
}

// Draws a texture over the whole viewport with the first screen-space program. State bits and
// program are put back afterwards; the vertex buffer, index buffer and texture unit stay as set
// here.
void OpenGLES::RenderTextureToFrameBuffer(unsigned name, int unit)
{
    const unsigned saved = m_statebits;
    SetState(12);
    const unsigned previous = m_programinuse;
    if (m_programinuse != m_programs[0]) {
        glUseProgram(m_programs[0]);
        m_programinuse = m_programs[0];
        // NaN compares unequal to every number, itself included, so the scaler is certain to be
        // sent to the newly bound program.
        m_lastscaler[0] = m_lastscaler[1] = NAN;
    }
    glUniform1i(m_blittexture0, unit);
    // The same values GL4ScreenScaler gives for unit coordinates, with the vertical flip for a
    // texture target.
    const float sy = m_rendertarget ? 2.0f : -2.0f;
    if (m_lastscaler[0] != 2.0f || m_lastscaler[1] != sy) {
        glUniform4f(m_blitscaler, 2.0f, sy, 1.0f, m_rendertarget ? -1.0f : 1.0f);
        m_lastscaler[0] = 2.0f;
        m_lastscaler[1] = sy;
    }
    bind_unit(unit, GL_TEXTURE_2D, name);
    // The quad's buffer must be bound before bindattribs, since the attribute pointers refer to
    // the buffer bound when they are set.
    set_vb(static_cast<OGLVB*>(m_unitquad));
    set_ib(nullptr);
    bindattribs();
    ForgetConstantColourIfArray();
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    m_drawcalls++;
    if (previous != m_programs[0]) {
        glUseProgram(previous);
        m_programinuse = previous;
    }
    SetState(saved);
}
