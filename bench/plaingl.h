// The plain GL loop the renderer benchmarks compare with: one program that puts positions
// (attribute 0, "p") through one matrix ("mvp") and paints one colour ("c").
#pragma once

#include <GL/glew.h>

inline GLuint PlainGLProgram()
{
    static const char* const kVS =
        "#version 150\nin vec3 p;\nuniform mat4 mvp;\nvoid main() { gl_Position = mvp * vec4(p, 1.0); }\n";
    static const char* const kFS = "#version 150\nuniform vec4 c;\nout vec4 o;\nvoid main() { o = c; }\n";
    auto shader = [](GLenum kind, const char* src) {
        GLuint s = glCreateShader(kind);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        return s;
    };
    GLuint program = glCreateProgram();
    glAttachShader(program, shader(GL_VERTEX_SHADER, kVS));
    glAttachShader(program, shader(GL_FRAGMENT_SHADER, kFS));
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    return program;
}
