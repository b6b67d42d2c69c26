-- The publisher's side of platform broadcasts: the publisher's name and logo, a third broadcast
-- (text only) delivered to both associations with a comment, a reply from the other
-- association, reactions and a share, and the audit entries of all three broadcasts (the other
-- two come with the community seed, which runs after this one).
-- Idempotent: every row has a fixed id and is only created when missing; a publisher identity
-- that staff have already changed is kept.

insert into storage.objects (id, bucket_id, name, owner, metadata)
values
  ('db000000-0000-4000-8000-00000000b001', 'platform-broadcast-media',
   'profile/logo/1765000000000101.png', null,
   '{"mimetype":"image/png","size":1,"cacheControl":"3600","kelmar_seed_colour":"#0F766E"}')
on conflict do nothing;

update public.platform_broadcast_profile
set display_name = 'Kelmar', logo_path = 'profile/logo/1765000000000101.png', updated_at = now()
where logo_path is null;

insert into public.platform_broadcast_posts (id, body, created_at, published_by_super_admin_id)
values
  ('db000000-0000-4000-8000-00000000b101',
   'Tell us what you would like to see next on Kelmar: answer here, we read every comment.',
   now() - interval '1 day 3 hours',
   (select s.id from public.super_admins s where s.auth_user_id = 'd0000000-0000-4000-8000-000000000901'))
on conflict do nothing;

insert into public.platform_broadcast_deliveries (id, broadcast_id, association_id, created_at)
values
  ('db000000-0000-4000-8000-00000000b201', 'db000000-0000-4000-8000-00000000b101',
   'd0000000-0000-4000-8000-000000000001', now() - interval '1 day 3 hours'),
  ('db000000-0000-4000-8000-00000000b202', 'db000000-0000-4000-8000-00000000b101',
   'd0000000-0000-4000-8000-000000000002', now() - interval '1 day 3 hours')
on conflict do nothing;

insert into public.platform_broadcast_comments (id, delivery_id, parent_comment_id, author_user_id,
                                                body, created_at)
values
  ('db000000-0000-4000-8000-00000000b301', 'db000000-0000-4000-8000-00000000b201', null,
   'd0000000-0000-4000-8000-000000000104', 'A shared calendar for all our events, please!',
   now() - interval '1 day'),
  ('db000000-0000-4000-8000-00000000b302', 'db000000-0000-4000-8000-00000000b202', null,
   'd0000000-0000-4000-8000-000000000202', 'Reminders before dues are late would help us.',
   now() - interval '20 hours')
on conflict do nothing;
insert into public.platform_broadcast_comments (id, delivery_id, parent_comment_id, author_user_id,
                                                body, created_at)
values
  ('db000000-0000-4000-8000-00000000b303', 'db000000-0000-4000-8000-00000000b201',
   'db000000-0000-4000-8000-00000000b301', 'd0000000-0000-4000-8000-000000000101',
   'Seconded, it would save us a lot of e-mails.', now() - interval '22 hours')
on conflict do nothing;

insert into public.platform_broadcast_reactions (delivery_id, user_id)
values ('db000000-0000-4000-8000-00000000b201', 'd0000000-0000-4000-8000-000000000104'),
       ('db000000-0000-4000-8000-00000000b202', 'd0000000-0000-4000-8000-000000000202')
on conflict do nothing;

insert into public.platform_broadcast_shares (id, delivery_id, user_id, body, created_at)
values ('db000000-0000-4000-8000-00000000b401', 'db000000-0000-4000-8000-00000000b202',
        'd0000000-0000-4000-8000-000000000201', 'Have your say, everyone.',
        now() - interval '18 hours')
on conflict do nothing;

insert into public.platform_broadcast_audit_log (id, broadcast_id, action, created_at,
                                                 actor_super_admin_id)
select v.id, v.broadcast_id, v.action, now() - v.ago, s.id
from (values
  ('db000000-0000-4000-8000-00000000b501'::uuid, 'd0000000-0000-4000-8000-0000000c4002'::uuid,
   'created', interval '12 days'),
  ('db000000-0000-4000-8000-00000000b502'::uuid, 'd0000000-0000-4000-8000-0000000c4001'::uuid,
   'created', interval '2 days 6 hours'),
  ('db000000-0000-4000-8000-00000000b503'::uuid, null::uuid, 'profile_updated',
   interval '2 days 5 hours'),
  ('db000000-0000-4000-8000-00000000b504'::uuid, 'db000000-0000-4000-8000-00000000b101'::uuid,
   'created', interval '1 day 3 hours')) as v (id, broadcast_id, action, ago)
left join public.super_admins s on s.auth_user_id = 'd0000000-0000-4000-8000-000000000901'
on conflict do nothing;
