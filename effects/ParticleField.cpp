#include "effects/ParticleField.h"

ParticleField::ParticleField(DemoContext* context_, SDL_Surface* sprite_)
    : particles(), context(context_), sprite(sprite_), count(0), speed(0.0f) {}

ParticleField::ParticleField(DemoContext* context_, SDL_Surface* sprite_, float speed_)
    : particles(), context(context_), sprite(sprite_), count(0), speed(speed_) {}

void ParticleField::append(const Particle& particle) {
    particles.push_back(particle);
    count = count + 1;
}

void ParticleField::moveAndDrawAll() {
    for (Uint32 i = 0; i < count; ++i) {
        particles[i].moveAndDraw();
    }
}

void ParticleField::addSpeed(float delta) {
    speed = speed + delta;
}
