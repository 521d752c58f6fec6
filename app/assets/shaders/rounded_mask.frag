#version 440
// Keeps the source inside a rounded rectangle the size of the item (corner
// radius u_radius, logical pixels) and makes it transparent outside, with a
// one-pixel soft edge.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 u_size;
    float u_radius;
};

layout(binding = 1) uniform sampler2D source;

void main() {
    vec2 halfSize = 0.5 * u_size;
    vec2 p = qt_TexCoord0 * u_size - halfSize;
    float r = min(u_radius, min(halfSize.x, halfSize.y));
    vec2 q = abs(p) - halfSize + vec2(r);
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    float inside = clamp(0.5 - d, 0.0, 1.0);
    fragColor = texture(source, qt_TexCoord0) * inside * qt_Opacity;
}
