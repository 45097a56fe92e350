#version 440
// The disabled look: every colour becomes its luminance plus 30 (of 255) in all three channels, so the
// content turns grey and a little lighter; alpha is kept. The texture holds premultiplied colours, so
// the matrix is applied to the straight colour and the result premultiplied again.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
};

layout(binding = 1) uniform sampler2D source;

void main() {
    vec4 p = texture(source, qt_TexCoord0);
    vec3 c = p.a > 0.0 ? p.rgb / p.a : vec3(0.0);
    float y = clamp(dot(c, vec3(0.2126, 0.7152, 0.0722)) + 30.0 / 255.0, 0.0, 1.0);
    fragColor = vec4(vec3(y) * p.a, p.a) * qt_Opacity;
}
