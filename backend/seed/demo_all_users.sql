-- The console's all users center: at Harbourview a suspended member, one under review after two
-- staff actions by staff@ and one whose address is not verified; at Northfield a disabled
-- member; and a platform notice among member@'s notifications. Run again, it adds nothing.
do $$
declare
  pw text := current_setting('kelmar.demo_password');
  hash text := extensions.crypt(pw, extensions.gen_salt('bf', 8));
  v_staff uuid := (select s.id from public.super_admins s
                    where s.auth_user_id = 'd0000000-0000-4000-8000-000000000901'::uuid);
  v_harbourview uuid := 'd0000000-0000-4000-8000-000000000001';
  v_northfield uuid := 'd0000000-0000-4000-8000-000000000002';
  v_member uuid := 'd0000000-0000-4000-8000-000000000104';
  v_review uuid := 'd0000000-0000-4000-8000-000000001102';
  u record;
begin
  for u in
    select * from (values
      ('d0000000-0000-4000-8000-000000001101'::uuid, 'suspended@demo.kelmar.test', 'Sven',
       'Halvorsen', v_harbourview, 'suspended', false, true, 60),
      ('d0000000-0000-4000-8000-000000001102'::uuid, 'review@demo.kelmar.test', 'Rita',
       'Moreau', v_harbourview, 'under_review', true, true, 45),
      ('d0000000-0000-4000-8000-000000001103'::uuid, 'unverified@demo.kelmar.test', 'Uma',
       'Varga', v_harbourview, 'active', true, false, 3),
      ('d0000000-0000-4000-8000-000000001104'::uuid, 'disabled@other.kelmar.test', 'Dev',
       'Anand', v_northfield, 'disabled', false, true, 90)
    ) as t(id, email, first_name, last_name, association_id, status, is_active, verified, age)
  loop
    continue when exists (select 1 from auth.users a where a.id = u.id or lower(a.email) = u.email);
    insert into auth.users (id, email, encrypted_password, email_confirmed_at, raw_user_meta_data)
    values (u.id, u.email, hash, case when u.verified then now() end,
            jsonb_build_object('first_name', u.first_name, 'last_name', u.last_name));
    insert into public.users (id, association_id, first_name, last_name, email, role_slug,
                              is_active, status, is_email_verified, created_at, last_seen)
    values (u.id, u.association_id, u.first_name, u.last_name, u.email, 'member', u.is_active,
            u.status, u.verified, now() - make_interval(days => u.age),
            case when u.verified then now() - make_interval(days => u.age / 3) end)
    on conflict (id) do update
      set association_id = excluded.association_id, is_active = excluded.is_active,
          status = excluded.status, is_email_verified = excluded.is_email_verified;
  end loop;

  if exists (select 1 from public.super_admin_user_actions where target_user_id = v_review) then
    return;
  end if;
  insert into public.super_admin_user_actions
    (target_user_id, association_id, actor_super_admin_id, action, previous_state, new_state,
     reason, severity, created_at)
  values
    ('d0000000-0000-4000-8000-000000001101', v_harbourview, v_staff, 'user_suspended',
     '{"is_active": true, "status": "active", "is_email_verified": true}',
     '{"status": "suspended", "is_active": false}',
     'Repeated spam in the community feed.', 'critical', now() - interval '6 days'),
    (v_review, v_harbourview, v_staff, 'notice_sent', '{}',
     '{"title": "Payment review", "message": "We are checking two refunds on your account.", '
     '"type": "platform_notice"}',
     'We are checking two refunds on your account.', 'info', now() - interval '5 days'),
    (v_review, v_harbourview, v_staff, 'user_under_review',
     '{"is_active": true, "status": "active", "is_email_verified": true}',
     '{"status": "under_review"}', 'Two refund claims for the same dues period.', 'warning',
     now() - interval '4 days'),
    ('d0000000-0000-4000-8000-000000001104', v_northfield, v_staff, 'user_disabled',
     '{"is_active": true, "status": "active", "is_email_verified": true}',
     '{"status": "disabled", "is_active": false}', 'Account shared between several people.',
     'critical', now() - interval '12 days'),
    (v_member, v_harbourview, v_staff, 'notice_sent', '{}',
     '{"title": "Important platform notice", "message": "Kelmar will be down for maintenance '
     'on Sunday from 02:00 to 03:00 UTC.", "type": "platform_notice"}',
     'Kelmar will be down for maintenance on Sunday from 02:00 to 03:00 UTC.', 'info',
     now() - interval '1 day');
  insert into public.notifications (user_id, association_id, type, title, message, data,
                                    action_type, created_at)
  values (v_member, v_harbourview, 'platform_notice', 'Important platform notice',
          'Kelmar will be down for maintenance on Sunday from 02:00 to 03:00 UTC.',
          '{"source": "super_admin_all_users"}', 'system', now() - interval '1 day');
end
$$;
